#pragma once

#include <functional>

class DocumentEditPanel;
class FileTask;
class QWidget;

// Where the central workspace gets its editor panels from. The editors
// register the creator once at start-up; without one, the workspace can list
// documents but not edit them.
class DocumentPanelFactory
{
public:
    enum Kind { Markdown, RichText };
    using Creator = std::function<DocumentEditPanel *(Kind kind, FileTask *fileTask, QWidget *parent)>;

    static void setCreator(Creator creator);
    static bool hasCreator();
    // A new panel of the kind, or null when no creator is registered.
    static DocumentEditPanel *create(Kind kind, FileTask *fileTask, QWidget *parent);
};
