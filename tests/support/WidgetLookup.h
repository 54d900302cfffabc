#pragma once

#include "common/Namespaces.h"
#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

using namespace tess::all;

// A window's control by its object name; a missing one fails the test that asks for it.
template <typename T> T* Child(QObject& parent, const char* name) {
    T* w = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Clicks the button of that object name, or fails the test when there is none.
inline void ClickButton(QObject& parent, const char* name) {
    if (auto* b = parent.findChild<QAbstractButton*>(QString::fromLatin1(name)))
        b->click();
    else
        ADD_FAILURE() << name;
}
