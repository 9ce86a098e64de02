/*
 * Finds the letter by Unicode compatibility normalization (NFKC), after a range check that keeps
 * other characters out.
 */
#include "utils/text/ArabicPresentationForms.h"

bool ArabicPresentationForms::isPresentationForm(uint codePoint)
{
    return (codePoint >= 0xFB50 && codePoint <= 0xFDFF) || (codePoint >= 0xFE70 && codePoint <= 0xFEFC);
}

QString ArabicPresentationForms::letterOf(uint codePoint)
{
    if (!isPresentationForm(codePoint))
        return QString();
    const QString form = QString::fromUcs4(&codePoint, 1);
    const QString letter = form.normalized(QString::NormalizationForm_KC);
    // U+FE8D gives the single letter U+0627; U+FEFB gives two, U+0644 and U+0627, so the result is
    // empty.
    return letter == form || letter.toUcs4().size() != 1 ? QString() : letter;
}
