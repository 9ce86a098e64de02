#pragma once

#include "utils/mustache/Template.h"

#include <QHash>
#include <QString>

#include <vector>

namespace Mustache {

class QtVariantContext;
struct TemplateNode;

// Renders templates against a context. Partials come from the context's
// partial resolver; each partial is parsed once per renderer and reused.
//
// Errors never stop a rendering: a template or partial with a syntax error
// renders what comes before the fault, and the first error of the last
// render() call is kept for error(), errorPos() and errorPartial().
// One renderer serves one thread at a time; a value provider may call it
// again while it renders.
class Renderer
{
public:
    // Deepest nesting of partials (a partial that includes itself without end
    // stops here instead of exhausting the stack).
    static const int MAX_PARTIAL_DEPTH;
    // Deepest nesting of sections and partials together while rendering.
    static const int MAX_NESTING_DEPTH;

    Renderer();
    ~Renderer();

    QString render(const QString &templateText, QtVariantContext *context);
    QString render(const Template &parsed, QtVariantContext *context);

    bool hasError() const;
    QString error() const;
    // UTF-16 offset of the fault in the template or partial text; -1 when
    // the error has no position or there is none.
    int errorPos() const;
    // Name of the partial holding the fault; empty for the main template.
    QString errorPartial() const;

    // Replaces & < > " ' by their HTML entities.
    static QString escapeHtml(const QString &text);

private:
    struct CachedPartial
    {
        QString text;
        Template parsed;
    };

    void renderNodes(const std::vector<TemplateNode> &nodes, QtVariantContext *context, QString *out);
    void renderPartial(const TemplateNode &node, QtVariantContext *context, QString *out);
    Template partialTemplate(const QString &name, const QString &indent, const QString &text);
    void setError(const QString &message, int pos, const QString &partial);
    void clearError();

    QHash<QString, Template> m_templates;
    QHash<QString, CachedPartial> m_partials;
    QStringList m_partialStack;
    int m_nesting = 0;
    // Length of the last outermost rendering: one renderer mostly renders
    // pages of one kind, so the next one is given that room at once.
    int m_lastLength = 0;
    QString m_error;
    int m_errorPos = -1;
    QString m_errorPartial;
};

} // namespace Mustache
