#pragma once
#include <QApplication>
#include <QString>
#include <QWidget>
