#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The hosting API's English error texts and their translations (context
// "ApiMessages"), so the service's errors show in the user's language.
class ApiMessages : public QObject
{
    Q_OBJECT

public:
    static ApiMessages *get();

    // The translation of one of the service's texts; any other text unchanged.
    QString translated(const QString &text) const;

private:
    explicit ApiMessages(QObject *parent = nullptr);
    void add(const char *englishText);

    QHash<QString, QString> m_messages;
};
