/*
 * Shows two centred labels, a title and a hint, whose colours come from the current appearance and
 * whose texts go through translation. The constructor builds the page and fills it once, then ties
 * the same two slots to the preference signals, so later appearance and language changes take the
 * same path.
 */
#include "app/workspace/WelcomePlaceholder.h"

#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomePlaceholder::WelcomePlaceholder(QtUpdater *, ProjectsTreeModel *, QWidget *parent)
    : QWidget(parent)
    , m_labelTitle(new QLabel(this))
    , m_labelHint(new QLabel(this))
{
    setObjectName(QStringLiteral("welcomePage"));
    m_labelTitle->setObjectName(QStringLiteral("labelWelcomeTitle"));
    m_labelHint->setObjectName(QStringLiteral("labelWelcomeHint"));
    QFont titleFont = font();
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    m_labelTitle->setFont(titleFont);
    QFont hintFont = font();
    hintFont.setPixelSize(16);
    m_labelHint->setFont(hintFont);
    m_labelTitle->setAlignment(Qt::AlignCenter);
    m_labelHint->setAlignment(Qt::AlignCenter);
    m_labelHint->setWordWrap(true);

    // The stretches share the spare height 1:2, so the text sits above the middle: with 300 spare
    // pixels, 100 go above it and 200 below.
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_labelTitle);
    layout->addSpacing(12);
    layout->addWidget(m_labelHint);
    layout->addStretch(2);

    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &WelcomePlaceholder::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &WelcomePlaceholder::applyCurrentLanguage);
}

void WelcomePlaceholder::applyCurrentAppearance()
{
    // The sheets set the colour alone, so the sizes and bold face come from the fonts set in the
    // constructor.
    const Appearance *appearance = Appearance::current();
    m_labelTitle->setStyleSheet(QStringLiteral("color: %1;").arg(appearance->foreground.name()));
    m_labelHint->setStyleSheet(QStringLiteral("color: %1;").arg(appearance->foregroundDisabled.name()));
}

void WelcomePlaceholder::applyCurrentLanguage()
{
    // tr() looks the text up at each call, so running this again is what changes the language.
    m_labelTitle->setText(tr("Welcome to Quillory"));
    m_labelHint->setText(tr("Start with a new project, or open a folder as a project."));
}
