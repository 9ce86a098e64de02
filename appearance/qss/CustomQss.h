#pragma once

#include <QObject>
#include <QString>

// The application's Qt style sheets, rendered from templates with the current
// appearance's colours. One instance, reached through get(); applyTheme()
// renders all sheets again after the appearance changed.
class CustomQss : public QObject
{
    Q_OBJECT

public:
    static CustomQss *get();

    void applyTheme();

    QString mainQss() const;
    QString pushButtonQss() const;
    QString dropdownQss() const;
    QString menuQss() const;

private:
    explicit CustomQss(QObject *parent);

    static CustomQss *m_instance;

    QString m_mainTemplate;
    QString m_pushButtonTemplate;
    QString m_dropdownTemplate;
    QString m_menuTemplate;

    QString m_mainQss;
    QString m_pushButtonQss;
    QString m_dropdownQss;
    QString m_menuQss;
};
