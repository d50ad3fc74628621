#!/usr/bin/env bash
# The API reference's filter on a small header: section banners head member groups that close with
# their scope (never becoming the first declaration's description), plain comments become Doxygen's,
# a using-declaration of a base's functions is left out (Doxygen would list them twice), and every
# line keeps its number. Then every public class of the library's headers has a description.
# Usage: doc_comments_test.sh DOCS_DIR SOURCE_DIR
set -u
docs=$1 source=$2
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

// A thing with a second count.
class Z_API ZOther : public ZThing {
 public:
  // Also by kind.
  using ZThing::Count;
  int Count(int kind) const;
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

/// A thing with a second count.
class Z_API ZOther : public ZThing {
 public:
  /// Also by kind.

  int Count(int kind) const;
};
/** \file
 * The fixture's calls.
 */
EOF_H
failures=0
if ! awk -f "$docs/code_text.awk" -f "$docs/doc_comments.awk" "$work/header.h" | diff -u "$work/expected.h" - ; then
  echo "FAILED: the filtered header differs (- expected, + filtered)"
  failures=1
fi

# The check finds the fixture's class without a description, and none in the library's headers. The
# headers are filtered into a copy of their tree and checked in one run.
undocumented() {  # undocumented FOLDER HEADER... (headers named from the folder)
  local from=$1 h folders=()
  shift
  rm -rf "$work/filtered"
  for h in "$@"; do [[ $h == */* ]] && folders+=("$work/filtered/${h%/*}"); done
  mkdir -p "$work/filtered" ${folders[@]+"${folders[@]}"}
  for h in "$@"; do
    awk -f "$docs/code_text.awk" -f "$docs/doc_comments.awk" "$from/$h" >"$work/filtered/$h"
  done
  (cd "$work/filtered" && awk -f "$docs/code_text.awk" -f "$docs/undocumented_classes.awk" "$@")
}
if [ "$(undocumented "$work" header.h)" != "header.h:14: ZThing" ]; then
  echo "FAILED: the fixture's ZThing is not found undocumented: $(undocumented "$work" header.h)"
  failures=1
fi
missing=$(undocumented "$source" $(cd "$source" && find include platform/graphics/include/zelvar -name '*.h' | sort))
if [ -n "$missing" ]; then
  echo "FAILED: public classes without a description in the API reference:"
  echo "$missing"
  failures=1
fi
exit $failures
