#pragma once

#include <QObject>

// Registered like a service object, so the service manager creates it together with the
// others: it prints the values GUI_audioReady and GUI_navLanguage have at that moment, to
// show what a service object finds when it is created.
class StartupProbe : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE StartupProbe();
};
