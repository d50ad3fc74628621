#!/usr/bin/env bash
# The API reference's filter on a small header: section banners head member groups that close with
# their scope (never becoming the first declaration's description), plain comments become Doxygen's,
# and every line keeps its number.
# Usage: doc_comments_test.sh DOC_COMMENTS_AWK
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/zview-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/header.h" <<'EOF_H'
#pragma once
// The fixture's calls.
#include "x.h"

/* ---- colour ---- */
ZC_API void ZC_Set_Color(const char* text);
/* Takes "faces" or "edges". */
ZC_API void ZC_UnSet_One_Color(const char* name);

/* ---- spaces: "object", "world",
 * "viewpoint". Paths are innermost first. ---- */
ZC_API bool ZC_Compute_Coordinates(const char* segment);

class Z_API ZThing {
 public:
  // ---- making: the segment is made in host;
  // its key is kept.
  long Insert();
  int Count() const { return m_Count; }

  // ---- reading ----
  // The key.
  long Key() const;

 private:
  int m_Count;  // how many
};
EOF_H
cat >"$work/expected.h" <<'EOF_H'
#pragma once
// The fixture's calls.
#include "x.h"

/** @name colour */ /** @{ */
ZC_API void ZC_Set_Color(const char* text);
/** Takes "faces" or "edges". */
ZC_API void ZC_UnSet_One_Color(const char* name);

/** @} */ /** @name spaces
 * "object", "world", "viewpoint". Paths are innermost first. */ /** @{ */
ZC_API bool ZC_Compute_Coordinates(const char* segment);

/** @} */ class Z_API ZThing {
 public:
  /** @name making
   * the segment is made in host; its key is kept. */ /** @{ */
  long Insert();
  int Count() const { return m_Count; }

  /** @} */ /** @name reading */ /** @{ */
  /// The key.
  long Key() const;

/** @} */  private:
  int m_Count;  ///< how many
};
/** \file
 * The fixture's calls.
 */
EOF_H
if ! awk -f "$1" "$work/header.h" | diff -u "$work/expected.h" - ; then
  echo "FAILED: the filtered header differs (- expected, + filtered)"
  exit 1
fi
