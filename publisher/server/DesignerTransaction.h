#pragma once

#include "core/db/DbConnection.h"

#include <QtGlobal>

// One write call of the designer as one transaction of the project database:
// begun on construction (holding the file's in-process lock), committed by
// commit() only when no statement failed since it began, rolled back
// otherwise and on destruction without commit.
class DesignerTransaction
{
public:
    explicit DesignerTransaction(const DbConnection &connection);
    ~DesignerTransaction();
    DesignerTransaction(const DesignerTransaction &) = delete;
    DesignerTransaction &operator=(const DesignerTransaction &) = delete;

    bool isActive() const { return m_active; }
    // True when every statement since the start succeeded and the commit did.
    bool commit();

private:
    void rollBack();

    DbLock m_lock;
    quint64 m_failuresBefore;
    bool m_active = false;
};
