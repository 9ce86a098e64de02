#pragma once

#include <QTextOption>

#include <memory>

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
// the text may break is the engine's own reading of it, and so is how tall a
// line is: the engine's line keeps the ascent, descent and leading of the
// whole rest of the run it measured (a fallback font's glyph or a larger
// size further on makes every line before it in the run as tall), and so
// does a line broken here, from measures taken once per run.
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
    // Gives a line broken anywhere at once the height the engine's own mode
    // gives it: that of the text from its start to the end of the run.
    void takeRestOfRunHeights(QTextLine &line);

    // Per piece (script item) of the current run, the heights of the run
    // from that piece to its end.
    struct RunHeights;
    std::unique_ptr<RunHeights> m_runHeights;

    QTextLayout *m_layout;
    QTextOption::WrapMode m_ownMode;
    QTextOption::WrapMode m_mode;
    int m_longRun;
    int m_runEnd = -1;
    int m_anywhereLines = 0;
};
