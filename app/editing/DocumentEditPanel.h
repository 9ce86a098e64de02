#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class OpenFileItem;
class OutlineHeading;

// The base of the two document panels (Markdown and rich text): one open
// document in the central workspace. The workspace hands it the document's
// project and item, asks it for the editing state it keeps, and passes it the
// outline's and the mind map's section edits. The editors implement it.
class DocumentEditPanel : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~DocumentEditPanel() override = default;

    virtual void setProjectPath(const QString &projectPath) = 0;
    // Clears the closing mark, restores the item's selection and scroll
    // values and, when the path differs from the current one, loads the file.
    virtual void setFileItem(const OpenFileItem &item) = 0;
    // Marks the panel as closing and stops its background work.
    virtual void setClosing(bool closing) = 0;
    virtual QString filePath() const = 0;

    virtual int getCursorPosition() const = 0;
    virtual int getSelectionStart() const = 0;
    virtual int getSelectionEnd() const = 0;
    virtual int getScrollBarValue() const = 0;

    virtual void setFocusInEditor() = 0;
    virtual void scrollToHeading(int headingTextStart) = 0;
    virtual void refreshOutline() = 0;
    virtual void requestWordsCounting() = 0;
    virtual void requestHtmlPreview() = 0;
    virtual void adjustEditorGeometry() = 0;

    // Section edits, each rewriting the document text.
    virtual void moveOutlineSectionBefore(std::shared_ptr<OutlineHeading> source,
                                          std::shared_ptr<OutlineHeading> target) = 0;
    virtual void moveOutlineSectionAfter(std::shared_ptr<OutlineHeading> source,
                                         std::shared_ptr<OutlineHeading> target) = 0;
    virtual void moveOutlineSectionInto(std::shared_ptr<OutlineHeading> source,
                                        std::shared_ptr<OutlineHeading> target) = 0;
    virtual void copyOutlineSectionInto(std::shared_ptr<OutlineHeading> source,
                                        std::shared_ptr<OutlineHeading> target) = 0;
    virtual void deleteOutlineSection(std::shared_ptr<OutlineHeading> heading) = 0;
    virtual void insertOutlineSectionInto(std::shared_ptr<OutlineHeading> parent, const QString &text, int row) = 0;
    virtual void insertOutlineSectionAfter(std::shared_ptr<OutlineHeading> target, const QString &text) = 0;
    virtual void renameOutlineSection(std::shared_ptr<OutlineHeading> heading, const QString &text) = 0;
};
