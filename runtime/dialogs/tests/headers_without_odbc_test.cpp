// The dialogs' headers reach code that knows nothing of ODBC: none may bring <sql.h> with it,
// whose macros and types would then be everywhere a dialog is used. This file fails to compile
// when one does.
#include "runtime/datasource/active_connection.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"
#include "runtime/datasource/table_selection.h"
#include "runtime/dialogs/context.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/filters.h"
#include "runtime/dialogs/library_report_picker.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/list_tables.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/no_tables.h"
#include "runtime/dialogs/printer.h"
#include "runtime/dialogs/report_file.h"
#include "runtime/dialogs/table_chooser.h"
#include "runtime/dialogs/tables_path.h"

#if defined(SQL_SUCCESS) || defined(SQL_NULL_HANDLE)
#error "a dialog or data-source header includes <sql.h>"
#endif
