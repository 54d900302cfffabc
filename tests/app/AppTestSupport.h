#pragma once

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

// A fake installation directory: the marker Log108.png and a copy of the shipped DB/.
inline QString MakeInstallDir() {
    const QString dir = FreshTestDir(QStringLiteral("install")) + QStringLiteral("/");
    QDir().mkpath(dir + QStringLiteral("DB"));
    for (const QString& name : QDir(ShippedDbDir()).entryList(QDir::Files))
        QFile::copy(ShippedDbDir() + name, dir + QStringLiteral("DB/") + name);
    QFile marker(dir + QStringLiteral("Log108.png"));
    marker.open(QIODevice::WriteOnly);
    marker.write("png");
    return dir;
}

// Points HOME at a fresh directory and returns it (with a trailing "/").
inline QString UseFreshHome() {
    const QString home = FreshTestDir(QStringLiteral("home")) + QStringLiteral("/");
    qputenv("HOME", QFile::encodeName(home));
    return home;
}
