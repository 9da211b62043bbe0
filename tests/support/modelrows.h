#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QVariant>

#include <algorithm>

namespace talvo::test {

// Every row of a list model as its roles show it, in the order of the roles' numbers: two
// models showing the same compare equal.
inline QList<QList<QVariant>> shownRows(const QAbstractItemModel &model)
{
    QList<int> roles = model.roleNames().keys();
    std::sort(roles.begin(), roles.end());
    QList<QList<QVariant>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QList<QVariant> values;
        for (int role : roles)
            values.append(model.data(model.index(row, 0), role));
        rows.append(values);
    }
    return rows;
}

} // namespace talvo::test
