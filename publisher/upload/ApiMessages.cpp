/*
 * Builds, on first use, a table from fixed English texts to their translations and answers lookups
 * from it.
 */
#include "ApiMessages.h"

#include "utils/QtLog.h"

#include <QCoreApplication>

ApiMessages *ApiMessages::get()
{
    static ApiMessages *instance = nullptr;
    if (!instance) {
        instance = new ApiMessages(QCoreApplication::instance());
        QtLog::debug() << "ApiMessages::get - created new ApiMessages instance.";
    }
    return instance;
}

ApiMessages::ApiMessages(QObject *parent)
    : QObject(parent)
{
    add(QT_TRANSLATE_NOOP("ApiMessages", "Unauthorized"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Invalid account"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Invalid request"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Quota exceeded"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Operation cancelled"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Please input a subdomain"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Subdomain must have at least 5 characters"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Subdomain has been taken"));
    add(QT_TRANSLATE_NOOP("ApiMessages", "Custom domain has been used"));
}

void ApiMessages::add(const char *englishText)
{
    // The translation is fetched once, here, so the application's translator has to be installed
    // before the first get(); one installed later does not change the table.
    m_messages.insert(QString::fromUtf8(englishText), QCoreApplication::translate("ApiMessages", englishText));
}

QString ApiMessages::translated(const QString &text) const
{
    // Only an exact match is found: "Quota exceeded." with a full stop comes back as it went in.
    return m_messages.value(text, text);
}
