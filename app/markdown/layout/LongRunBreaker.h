#pragma once

#include <QTextOption>

class QTextLayout;
class QTextLine;

// Breaks a text layout's lines where QTextOption::WrapAtWordBoundaryOrAnywhere
// breaks them, in time linear in the text's length.
//
// For each line, the text engine measures the line's words up to the first
// one that does not fit; a word wider than the whole line makes it lay the
// line out again, broken anywhere. Inside a run of characters that offers no
// break (a picture pasted as a data: address, minified JSON) every line
// measures the rest of the run before it breaks it anywhere: the square of
// the run's length in all, minutes for a line of a megabyte. Here a line
// that starts inside such a run, farther than the long-run length from its
// end, is broken anywhere at once, as the engine would end up doing; when the
// rest of the run fits on it after all, the line is laid out again in the
// engine's own mode, which then measures no more than the line holds. Where
// the text may break is the engine's own reading of it.
//
// Used between QTextLayout::beginLayout() and endLayout(), in place of
// QTextLine::setLineWidth(); other wrap modes are left to the engine alone.
// The layout's text option is as it was once the breaker is gone.
class LongRunBreaker
{
public:
    // Runs no longer than this are left to the engine: measuring their rest
    // costs a line no more than this many characters.
    static const int LONG_RUN_CHARACTERS = 256;

    explicit LongRunBreaker(QTextLayout *layout, int longRun = LONG_RUN_CHARACTERS);
    ~LongRunBreaker();
    LongRunBreaker(const LongRunBreaker &) = delete;
    LongRunBreaker &operator=(const LongRunBreaker &) = delete;

    void setLineWidth(QTextLine &line, qreal width);
    // Lines broken anywhere at once.
    int anywhereLines() const { return m_anywhereLines; }

private:
    void useMode(QTextOption::WrapMode mode);
    // The first place after position where the engine may break the line.
    int nextBreak(int position) const;

    QTextLayout *m_layout;
    QTextOption::WrapMode m_ownMode;
    QTextOption::WrapMode m_mode;
    int m_longRun;
    int m_runEnd = -1;
    int m_anywhereLines = 0;
};
