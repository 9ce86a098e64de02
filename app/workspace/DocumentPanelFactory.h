#pragma once

#include <functional>

class DocumentEditPanel;
class FileTask;
class QWidget;

// Where the central workspace and the document edit dialog get their editor
// panels from. Each editor registers the creator of its kind once at
// start-up; a kind without one cannot be edited (the workspace lists its
// documents, the dialog shows nothing for them).
class DocumentPanelFactory
{
public:
    enum Kind { Markdown, RichText };
    using Creator = std::function<DocumentEditPanel *(FileTask *fileTask, QWidget *parent)>;

    // Registers (or, with an empty creator, removes) the creator of one kind.
    static void setCreator(Kind kind, Creator creator);
    static bool hasCreator(Kind kind);
    // A new panel of the kind, or null when no creator is registered.
    static DocumentEditPanel *create(Kind kind, FileTask *fileTask, QWidget *parent);
};
