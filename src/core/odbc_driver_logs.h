#pragma once
// Debian registers the PostgreSQL ODBC driver with its communication log on (CommLog=1 in
// /etc/odbcinst.ini), which the driver reads for itself whatever the connection string says: every
// connection would leave a world-readable /tmp/psqlodbc_*.log behind. The program's connections
// read a copy of the machine's driver registrations with the drivers' own logs off, made in a
// folder of the process's own; the machine's files are left as they are.

#include <QString>

// Done once, before the first connection; later calls do nothing. Where the registrations cannot
// be copied, the machine's are used as they are.
void keepOdbcDriverLogsOff();

// The registrations' text with every driver's Debug and CommLog set to 0.
QString withDriverLogsOff(const QString &odbcinstIni);
