// The test files' common headers, compiled once for all test programs.
#pragma once
#ifdef __cplusplus
#include "QyPrecompiled.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#endif
