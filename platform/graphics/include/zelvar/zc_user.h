#ifndef ZELVAR_ZC_USER_H
#define ZELVAR_ZC_USER_H
/* The graphics system's calls for user options, user indices, user values and user data.
 *
 * They act on the open segment, geometry or reference. User options are "name = value" items kept
 * verbatim (quotes and parentheses included); names compare ignoring case. The 16-bit forms are the
 * same store seen as UTF-16 (unsigned short); narrow lengths count bytes, 16-bit lengths count 16-bit
 * units, both without the terminator. User-index values are pointer-sized and never dereferenced by
 * the graphics system. Net forms (P) take a key path as the attribute calls do; the nearest setting of
 * each name wins. */
#include "zelvar/zc_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

ZC_BEGIN_DECLS

/* ---- user options ---- */
ZC_API void ZC_Set_User_Options(const char* text);
ZC_API void ZC_UnSet_User_Options(void);
ZC_API void ZC_UnSet_One_User_Option(const char* name);
/* "name=value,…", accepted again by ZC_Set_User_Options (odd names in backquotes). */
ZC_API void ZC_Show_User_Options(char* text);
ZC_API void ZC_Show_User_Options_Length(int* length);
ZC_API void ZC_Show_One_User_Option(const char* name, char* value);
ZC_API void ZC_Show_One_User_Option_Length(const char* name, int* length);
ZC_API void ZC_PShow_Net_User_Options(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_Net_User_Opt_Length(int count, const ZC_KEY* keys, int* length);
ZC_API void ZC_PShow_One_Net_User_Option(int count, const ZC_KEY* keys, const char* name, char* value);
ZC_API void ZC_PShow_One_Net_User_Opt_Len(int count, const ZC_KEY* keys, const char* name, int* length);

/* ---- user options, 16-bit ---- */
ZC_API void ZC_Set_Unicode_Options(const unsigned short* text);
ZC_API void ZC_Show_Unicode_Options(unsigned short* text);
ZC_API void ZC_Show_Unicode_Options_Length(int* length);
ZC_API void ZC_Show_One_Unicode_Option(const unsigned short* name, unsigned short* value);
ZC_API void ZC_Show_One_Uni_Option_Length(const unsigned short* name, int* length);
ZC_API void ZC_PShow_Net_Unicode_Options(int count, const ZC_KEY* keys, unsigned short* text);
ZC_API void ZC_PShow_Net_Unicode_Opt_Length(int count, const ZC_KEY* keys, int* length);
ZC_API void ZC_PShow_One_Net_Unicode_Opt(int count, const ZC_KEY* keys, const unsigned short* name,
                                         unsigned short* value);
ZC_API void ZC_PShow_One_Net_Uni_Opt_Len(int count, const ZC_KEY* keys, const unsigned short* name, int* length);

/* ---- user indices (four-character tags such as 'vptr', or plain numbers) ---- */
ZC_API void ZC_Set_User_Index(long index, long value);
ZC_API void ZC_UnSet_One_User_Index(long index);
/* False (value untouched) when not set. */
ZC_API bool ZC_Show_One_User_Index(long index, long* value);
ZC_API bool ZC_PShow_One_Net_User_Index(int count, const ZC_KEY* keys, long index, long* value);

/* ---- user value: one per item, 0 when never set ---- */
ZC_API void ZC_Set_User_Value(long value);
ZC_API void ZC_UnSet_User_Value(void);
ZC_API void ZC_Show_User_Value(long* value);

/* ---- user data by index ---- */
ZC_API void ZC_Set_User_Data(long index, const void* data, long size);
/* Copies min(capacity, stored size) bytes; returns the stored size when it fits, -(stored size) when
 * it does not (capacity 0 included), 0 when nothing is stored at that index. */
ZC_API long ZC_Show_One_User_Data(long index, void* data, long capacity);
/* The indices in increasing order; INDICES may be null to learn the count. */
ZC_API void ZC_Show_User_Data_Indices(int* count, long* indices);
ZC_API void ZC_UnSet_One_User_Data(long index);

/* ---- listing the user indices of the open item ---- */
ZC_API void ZC_Show_User_Index_Count(int* count);
/* Indices in increasing order with their values; either array may be null. */
ZC_API void ZC_Show_User_Indices(int* count, long* indices, long* values);

ZC_END_DECLS

#endif
