/*
 * Highlights a short Markdown sample and throws the formats away, so that SyntaxRepo's repository
 * has loaded the definitions it needs before an editor asks for them. The call itself only queues
 * the work on the application object, which must exist by then; the event loop runs it later.
 */
#include "app/markdown/MarkdownHighlightingWarmUp.h"

#include "core/text/SyntaxRepo.h"
#include "utils/QtLog.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

namespace {

// Highlights lines and keeps nothing of them.
class DiscardingHighlighter : public KSyntaxHighlighting::AbstractHighlighter
{
public:
    void highlight(const QStringList &lines)
    {
        KSyntaxHighlighting::State state;
        for (const QString &line : lines)
            state = highlightLine(line, state);
    }

protected:
    void applyFormat(int, int, const KSyntaxHighlighting::Format &) override {}
};

} // namespace

void warmUpMarkdownHighlighting()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        QElapsedTimer timer;
        timer.start();
        DiscardingHighlighter highlighter;
        highlighter.setDefinition(SyntaxRepo::get()->repo()->definitionForName(QStringLiteral("Markdown")));
        // The fence names a language, so the sample enters an included definition, and the state
        // carried from line to line keeps the code line inside the block.
        highlighter.highlight({QStringLiteral("# A heading"), QString(), QStringLiteral("Text with *emphasis*."),
                               QStringLiteral("```cpp"), QStringLiteral("int main() {}"), QStringLiteral("```")});
        QtLog::debug() << "warmUpMarkdownHighlighting - spent " << timer.elapsed() << " milliseconds";
    });
}
