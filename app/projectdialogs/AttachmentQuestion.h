#pragma once

class QWidget;

// The question asked once when documents leave their project: whether the
// images and files their links point at should travel along.
class AttachmentQuestion
{
public:
    // True only when the user answers "Copy"; closing the box means no.
    static bool ask(QWidget *parent);

    AttachmentQuestion() = delete;
};
