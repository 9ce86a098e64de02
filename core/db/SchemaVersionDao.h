#pragma once

#include <QString>

class DbConnection;

// The schema_version table of one database file: one row per table group,
// holding the version with which that group's tables were last created.
// A name without a row counts as version 0.
class SchemaVersionDao
{
public:
    static const QString CREATE_TABLE;

    explicit SchemaVersionDao(const DbConnection &connection);

    void init() const;
    int getVersionNum(const QString &schemaName) const;
    void setVersionNum(const QString &schemaName, int version) const;

private:
    bool hasRow(const QString &schemaName, const QString &context) const;

    const DbConnection &m_connection;
};
