// The language completer after a code fence of the Markdown editor.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "core/text/SyntaxRepo.h"
#include "utils/QtLog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace {

const QRegularExpression &mdEditCodeFenceLanguage()
{
    static const QRegularExpression pattern(QStringLiteral("\\s*```(\\s*[^\\s]+.*)"));
    return pattern;
}

// Whether Return may put a language name the writer did not choose in place
// of the word typed after the fence: only "js", which stands for
// "javascript". A name that merely begins with the word ("fortran-fixed" for
// "fortran") is another language, and one that is the word itself has
// nothing to add (the word stays as typed, in the writer's own case).
bool mdEditNameStandsForTypedWord(const QString &name, const QString &typed)
{
    return typed.compare(QLatin1String("js"), Qt::CaseInsensitive) == 0
           && name.compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0;
}

} // namespace

void MarkdownDocumentEdit::initCompleter()
{
    m_completer = new QCompleter(m_completionModel, this);
    m_completionModel->setStringList(SyntaxRepo::get()->languageNames());
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_completer, QOverload<const QString &>::of(&QCompleter::activated), this,
            &MarkdownDocumentEdit::insertCompletion);
    // Watches the arrow keys that move through the rows; installed after the
    // completer's own filter, so it sees them first and lets them through.
    m_completer->popup()->installEventFilter(this);
}

bool MarkdownDocumentEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_completer && watched == m_completer->popup() && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            m_completionRowChosen = true;
            break;
        default:
            break;
        }
    }
    return DocumentEdit::eventFilter(watched, event);
}

QString MarkdownDocumentEdit::completionForReturn() const
{
    const QModelIndex current = m_completer->popup()->currentIndex();
    if (!current.isValid())
        return QString();
    const QString name = current.data().toString();
    if (m_completionRowChosen)
        return name;
    const QTextCursor cursor = textCursor();
    const int column = cursor.position() - cursor.block().position();
    const QRegularExpressionMatch match = mdEditCodeFenceLanguage().match(cursor.block().text().left(column + 1));
    if (!match.hasMatch())
        return QString();
    return mdEditNameStandsForTypedWord(name, match.captured(1).trimmed()) ? name : QString();
}

void MarkdownDocumentEdit::onCompleterRequested()
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int column = cursor.position() - cursor.block().position();
    const QRegularExpressionMatch match = mdEditCodeFenceLanguage().match(line.left(column + 1));
    if (!match.hasMatch()) {
        m_completer->popup()->hide();
        return;
    }
    const QString fragment = match.captured(1).trimmed();
    if (fragment != m_completer->completionPrefix()) {
        QtLog::debug() << "MarkdownDocumentEdit::onCompleterRequested - completionPrefix=" << fragment;
        m_completionModel->setStringList(findCompletions(fragment));
        m_completer->popup()->setCurrentIndex(m_completionModel->index(0, 0));
        m_completionRowChosen = false;
    }
    QAbstractItemView *popup = m_completer->popup();
    QRect rect = customCursorRect(cursor);
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    m_completer->complete(rect);
}

QStringList MarkdownDocumentEdit::findCompletions(const QString &prefix)
{
    const QStringList languages = SyntaxRepo::get()->languageNames();
    QtLog::debug() << "MarkdownDocumentEdit::findCompletions - languages=" << languages.join(QLatin1Char(','));
    if (prefix.trimmed().isEmpty())
        return languages;
    QStringList result;
    auto addWhere = [&](auto accept) {
        for (const QString &name : languages) {
            if (accept(name) && !result.contains(name))
                result.append(name);
        }
    };
    if (prefix.compare(QLatin1String("js"), Qt::CaseInsensitive) == 0)
        addWhere([](const QString &name) { return name.startsWith(QLatin1String("javascript"), Qt::CaseInsensitive); });
    addWhere([&prefix](const QString &name) { return name.startsWith(prefix, Qt::CaseInsensitive); });
    addWhere([&prefix](const QString &name) { return name.contains(prefix, Qt::CaseInsensitive); });
    return result;
}

void MarkdownDocumentEdit::insertCompletion(const QString &completion)
{
    if (m_completer->widget() != this)
        return;
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QRegularExpressionMatch match = mdEditCodeFenceLanguage().match(block.text());
    if (!match.hasMatch())
        return;
    cursor.setPosition(block.position() + match.capturedStart(1));
    cursor.setPosition(block.position() + match.capturedEnd(1), QTextCursor::KeepAnchor);
    cursor.insertText(completion);
    setTextCursor(cursor);
}
