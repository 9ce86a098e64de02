#pragma once

#include <QString>
#include <QVariantHash>

#include <memory>
#include <vector>

// One heading of a generated page: text, number in its document, level, place
// in the heading tree, and the id it carries in the page's HTML.
class HeadingContext
{
public:
    using HeadingList = std::vector<std::shared_ptr<HeadingContext>>;

    HeadingContext();

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    int id() const { return m_id; }
    void setId(int id);
    QString idStr();
    void generateIdStr();
    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }

    // The parent is held weakly: a heading tree is owned from the top down.
    std::shared_ptr<HeadingContext> parent() const { return m_parent.lock(); }
    void setParent(const std::shared_ptr<HeadingContext> &parent) { m_parent = parent; }
    std::shared_ptr<HeadingList> children() const { return m_children; }
    void setChildren(const std::shared_ptr<HeadingList> &children) { m_children = children; }
    bool hasChildren() const { return m_children && !m_children->empty(); }
    void addChild(const std::shared_ptr<HeadingContext> &child);

    QVariantHash toHash();

private:
    QString m_text;
    int m_id = -1;
    QString m_idStr;
    int m_level = -1;
    std::weak_ptr<HeadingContext> m_parent;
    std::shared_ptr<HeadingList> m_children;
};
