#ifndef ZELVAR_ZC_ERRORS_H
#define ZELVAR_ZC_ERRORS_H
/* The graphics system's calls for errors and error handlers. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Appends a handler to the list (a handler already listed is not added twice). The list starts with
 * ZC_Report_Error. Handlers are called in definition order for every report that passes the system
 * options' class filters. */
ZC_API void ZC_Define_Error_Handler(ZC_Error_Handler handler);
/* Removes a handler; ZC_Report_Error itself may be removed. Unknown handlers are ignored. */
ZC_API void ZC_UnDefine_Error_Handler(ZC_Error_Handler handler);

/* Lists the handlers in definition order, as they were at the begin call. */
ZC_API void ZC_Begin_Error_Handler_Search(void);
/* Gives the next handler; false (0) when none remain or no search is open. */
ZC_API int ZC_Find_Error_Handler(ZC_Error_Handler* handler);
ZC_API void ZC_End_Error_Handler_Search(void);

/* The default reporter: writes one line per message to stderr. Calling it directly writes the report
 * and calls no other handler. A fatal report does not abort. */
ZC_API void ZC_Report_Error(int category, int specific, int severity, int msg_count,
                            const char* const* msgs, int stack_count, const char* const* stack);

ZC_END_DECLS

#endif
