// The qe functions that hand ODBC handles across, apart from qe.h so that only the code that
// deals in ODBC handles sees <sql.h>.
#pragma once
#include <sql.h>

#include "outside/qe/qe.h"

SQLHENV qeGetODBCHenv();              // the library's ODBC environment, null before qeLibInit
qeHANDLE qeSetODBCHdbc(SQLHDBC dbc);  // wraps a connection made elsewhere; takes it over
SQLHDBC qeGetODBCHdbc(qeHANDLE conn);
