#pragma once
// Precompiled for every test: the ui's list, Qt Test and GoogleTest.
#include "ui/pch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
