#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace Mustache {

struct TemplateNode;

// A template text parsed once into a tree, to be rendered any number of times
// (with Renderer) against different contexts. A Template never changes after
// parsing: copies share the tree, and threads may render one at the same time.
//
// A text with a syntax error (a tag or a section that is never closed, a
// closing tag that matches no open section, an empty tag name, a bad
// delimiter change) keeps what was parsed before the faulty tag, or before
// the unclosed section it lies in, and reports the first error.
class Template
{
public:
    // Deepest section nesting accepted.
    static const int MAX_SECTION_DEPTH;

    Template();
    explicit Template(const QString &text);

    bool hasError() const;
    // A readable message naming the line and column of the fault; empty
    // without error.
    QString error() const;
    // UTF-16 offset of the faulty tag in the text; -1 without error.
    int errorPos() const;

    const std::vector<TemplateNode> &nodes() const;

    struct Data; // the parse result, private to the engine

private:
    std::shared_ptr<const Data> m_data;
};

} // namespace Mustache
