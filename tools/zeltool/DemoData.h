#pragma once
// Realistic sample records for the demo tables, the same for the same seed.

#include "tools/zeltool/DemoTables.h"

#include <QVariantMap>

#include <random>

namespace zel::demo {

inline constexpr int EmployeeCount = 120;

struct DemoUser
{
    QString user;
    QString password;
    QString fullName;
    bool admin, bdsAux, create, modify, erase, print;
    int profile;   // 0: rights set by hand
};

// The sample users (first one an administrator) and the privilege profiles.
QList<DemoUser> demoUsers();
QList<QVariantMap> demoProfiles();

class SampleGenerator
{
public:
    explicit SampleGenerator(unsigned seed) : random_(seed) {}

    // The records of one employee table (auto-increment fields left out).
    QList<QVariantMap> rowsFor(const DemoTable& table);

private:
    QVariant valueFor(const QString& table, const FieldDef& field, int n);
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    double betweenReal(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    QString pick(const QStringList& list) { return list[between(0, int(list.size()) - 1)]; }
    QDate dateBetween(int fromYear, int toYear);

    std::mt19937 random_;
};

} // namespace zel::demo
