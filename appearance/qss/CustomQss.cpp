/*
 * Turns four style sheet templates into finished sheets by filling in the colours of the current
 * appearance. The templates are read once and kept; applyTheme() renders all four from them, and
 * the getters return the last result. After a switch of appearance, applyTheme() has to run before
 * the getters are asked again, since they do not render by themselves.
 */
#include "appearance/qss/CustomQss.h"

#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/text/PartialResourceLoader.h"
#include "utils/QtLog.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>

CustomQss *CustomQss::m_instance = nullptr;

CustomQss *CustomQss::get()
{
    if (!m_instance) {
        m_instance = new CustomQss(QCoreApplication::instance());
        QtLog::debug() << "CustomQss::get - created new CustomQss instance.";
    }
    return m_instance;
}

CustomQss::CustomQss(QObject *parent)
    : QObject(parent)
{
    m_mainTemplate = FileUtils::readFileToString(QStringLiteral(":/qss/main.qss.mustache"), nullptr, "UTF-8");
    m_pushButtonTemplate = FileUtils::readFileToString(QStringLiteral(":/qss/pushbutton.qss.mustache"), nullptr, "UTF-8");
    m_dropdownTemplate = FileUtils::readFileToString(QStringLiteral(":/qss/dropdown.qss.mustache"), nullptr, "UTF-8");
    m_menuTemplate = FileUtils::readFileToString(QStringLiteral(":/qss/menu.qss.mustache"), nullptr, "UTF-8");
    // Gives each sheet a value before the first rendering, which replaces it right away.
    m_mainQss = m_mainTemplate;
    m_pushButtonQss = m_pushButtonTemplate;
    m_dropdownQss = m_dropdownTemplate;
    m_menuQss = m_menuTemplate;
    applyTheme();
}

void CustomQss::applyTheme()
{
    // The hash keys, such as "buttonBackground", are the names the templates can use as
    // placeholders.
    const QVariantHash colors = Appearance::current()->toHash();
    Mustache::Renderer renderer;
    PartialResourceLoader partials;
    // The context keeps a pointer to the loader, so the loader has to live until the last render()
    // below is done.
    Mustache::QtVariantContext context(QVariant(colors), &partials);

    // Renders from the template and not from the previous sheet, whose placeholders are already
    // gone; that is what makes repeated calls work.
    m_mainQss = renderer.render(m_mainTemplate, &context);
    m_pushButtonQss = renderer.render(m_pushButtonTemplate, &context);
    m_dropdownQss = renderer.render(m_dropdownTemplate, &context);
    m_menuQss = renderer.render(m_menuTemplate, &context);

    QtLog::debug() << "CustomQss::applyTheme - m_mainQss: " << m_mainQss;
    QtLog::debug() << "CustomQss::applyTheme - m_pushButtonQss: " << m_pushButtonQss;
    QtLog::debug() << "CustomQss::applyTheme - m_dropdownQss: " << m_dropdownQss;
    QtLog::debug() << "CustomQss::applyTheme - m_menuQss: " << m_menuQss;
}

QString CustomQss::mainQss() const
{
    return m_mainQss;
}

QString CustomQss::pushButtonQss() const
{
    return m_pushButtonQss;
}

QString CustomQss::dropdownQss() const
{
    return m_dropdownQss;
}

QString CustomQss::menuQss() const
{
    return m_menuQss;
}
