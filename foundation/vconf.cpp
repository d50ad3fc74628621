/*
 * Keeps options in string-keyed hash tables and reads and writes them as text, one to a line. In
 * mode 0 there is a single current set; in mode 1 empty lines split a file into sets, which
 * option_sets lists while options points at the current one. The object owns its path, its sets
 * and their values, all from the allocator given at creation. A current set may not be listed yet,
 * so reading and deleting track that to free each set once.
 */
#include "foundation/vconf.h"

#include "zelvar/atomic_file.h"
#include "zelvar/input_file.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

char* copy_text(vconf_t* vconf, const char* text, size_t n) {
  char* copy = static_cast<char*>(vconf->malloc(n + 1));
  memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

vhash_t* new_set(vconf_t* vconf) {
  return vhash_create(1, vconf->malloc, vconf->free);
}

// The table frees its own entry and key copy but not the item, so the value is freed here and the
// returned bit removes the entry that still points to it.
int free_value(void* item, const char*, void* user) {
  static_cast<vconf_t*>(user)->free(item);
  return VHASH_MAP_RETURN_DELETE;
}

void delete_set(vconf_t* vconf, vhash_t* set) {
  vhash_string_key_map_function_with_return(set, free_value, vconf);
  vhash_delete(set);
}

bool listed(vconf_t* vconf, vhash_t* set) {
  return vconf->option_sets && vlist_item_exists(vconf->option_sets, set);
}

// Lists the current set unless it is listed already, so that no set is ever listed (or freed) twice.
// The caller keeps whether it is: a search of the list for every set read would make a read quadratic.
void list_current(vconf_t* vconf, bool& currentListed) {
  if (!vconf->option_sets) vconf->option_sets = vlist_create(vconf->malloc, vconf->free);
  if (!currentListed) vlist_add_last(vconf->option_sets, vconf->options);
  currentListed = true;
}

void put_option(vconf_t* vconf, const char* key, const char* value, size_t n) {
  // old stays null when the key is new. The value is copied before the old one is freed, so a
  // pointer from vconf_get_option may be passed back in.
  void* old = nullptr;
  vhash_replace_string_key_item(vconf->options, key, copy_text(vconf, value, n), &old);
  if (old) vconf->free(old);
}

bool is_delimiter(const vconf_t* vconf, char c) {
  return c == ' ' || c == vconf->delimiter;
}

// "port = 80 ; main" gives key "port" and value "80". A key alone gets an empty value, and a
// repeated key replaces the earlier value.
void parse_line(vconf_t* vconf, const std::string& line) {
  size_t n = line.size(), i = 0;
  while (i < n && line[i] == ' ') ++i;
  if (i == n || line[i] == '#' || line[i] == ';') return;
  size_t keyStart = i;
  while (i < n && !is_delimiter(vconf, line[i])) ++i;
  std::string key = line.substr(keyStart, i - keyStart);
  while (i < n && is_delimiter(vconf, line[i])) ++i;
  size_t valueStart = i, valueEnd = i;
  // Quotes keep "#", ";" and outer spaces. There is no escape character: the value ends at the
  // next quote of the same kind or at the end of the line, and what follows is ignored.
  if (i < n && (line[i] == '"' || line[i] == '\'')) {
    char quote = line[i];
    valueStart = valueEnd = i + 1;
    while (valueEnd < n && line[valueEnd] != quote) ++valueEnd;
  } else {
    while (valueEnd < n && line[valueEnd] != '#' && line[valueEnd] != ';') ++valueEnd;
    while (valueEnd > valueStart && line[valueEnd - 1] == ' ') --valueEnd;
  }
  put_option(vconf, key.c_str(), line.c_str() + valueStart, valueEnd - valueStart);
}

struct WriteContext {
  FILE* file;
};

// Double quotes unless the value holds one; then apostrophes, or bare when it holds both.
void write_option(void* item, const char* key, void* user) {
  FILE* file = static_cast<WriteContext*>(user)->file;
  const char* value = static_cast<const char*>(item);
  bool doubleQuote = strchr(value, '"') != nullptr;
  bool apostrophe = strchr(value, '\'') != nullptr;
  if (!doubleQuote)
    fprintf(file, "%s \"%s\"\n", key, value);
  else if (!apostrophe)
    fprintf(file, "%s '%s'\n", key, value);
  else
    fprintf(file, "%s %s\n", key, value);
}

}  // namespace

vconf_t* vconf_create(vmalloc_t allocate, vfree_t free) {
  vconf_t* vconf = static_cast<vconf_t*>(allocate(sizeof(vconf_t)));
  vconf->path = nullptr;
  vconf->option_sets = nullptr;
  vconf->delimiter = '=';
  vconf->mode = 0;
  vconf->current_set = 0;
  vconf->malloc = allocate;
  vconf->free = free;
  // new_set reads the allocator fields, so they must be filled first.
  vconf->options = new_set(vconf);
  return vconf;
}

void vconf_delete(vconf_t* vconf) {
  if (!vconf) return;
  if (vconf->path) vconf->free(vconf->path);
  // Asked before the loop empties the list. Without the answer a listed current set would be freed
  // twice, or an unlisted one not at all.
  bool currentListed = listed(vconf, vconf->options);
  if (vconf->option_sets) {
    while (vlist_count(vconf->option_sets) > 0)
      delete_set(vconf, static_cast<vhash_t*>(vlist_remove_first(vconf->option_sets)));
    vlist_delete(vconf->option_sets);
  }
  if (!currentListed) delete_set(vconf, vconf->options);
  vconf->free(vconf);
}

void vconf_clear_options(vconf_t* vconf) {
  vhash_string_key_map_function_with_return(vconf->options, free_value, vconf);
}

void vconf_set_delimiter(vconf_t* vconf, char delimiter) {
  vconf->delimiter = delimiter;
}

int vconf_set_mode(vconf_t* vconf, int mode) {
  if (vconf->mode != 0 && vconf->mode != 1) return 0;
  vconf->mode = mode;
  return 1;
}

int vconf_option_count(vconf_t* vconf) {
  return vhash_count(vconf->options);
}

int vconf_option_set_count(vconf_t* vconf) {
  return vconf->option_sets ? vlist_count(vconf->option_sets) : 0;
}

// Out-of-range numbers are clamped: with 3 sets, 7 picks set 2 and -1 picks set 0. Outside mode 1,
// or with nothing listed, the current set stays and 0 is returned.
int vconf_choose_option_set(vconf_t* vconf, int n) {
  if (vconf->mode != 1) return 0;
  int count = vconf_option_set_count(vconf);
  if (count == 0) return 0;
  if (n > count - 1) n = count - 1;
  if (n < 0) n = 0;
  vconf->options = static_cast<vhash_t*>(vlist_nth_item(vconf->option_sets, n));
  vconf->current_set = n;
  return 1;
}

// The text belongs to the set and lasts until the key is set again or the set is cleared or
// deleted.
const char* vconf_get_option(vconf_t* vconf, const char* key) {
  if (!key) return nullptr;
  return static_cast<const char*>(vhash_lookup_string_key(vconf->options, key));
}

void vconf_set_option(vconf_t* vconf, const char* key, const char* value) {
  if (!key) return;
  if (!value) value = "";
  put_option(vconf, key, value, strlen(value));
}

const char* vconf_get_filename(vconf_t* vconf) {
  return vconf->path;
}

vhash_t* vconf_get_option_table(vconf_t* vconf) {
  return vconf->options;
}

// Options are added to the current set, which is not cleared first. If the file cannot be opened,
// the new path is kept, the options stay as they were and 0 is returned; a null or empty path
// reads nothing and returns 1.
int vconf_read_file(vconf_t* vconf, const char* path) {
  // Copied before the old path is freed: the caller may pass vconf_get_filename to read again.
  char* copy = path ? copy_text(vconf, path, strlen(path)) : nullptr;
  if (vconf->path) vconf->free(vconf->path);
  vconf->path = copy;
  // A chosen set, or the first after an earlier read, is listed already.
  bool currentListed = listed(vconf, vconf->options);
  if (copy && *copy) {
    // A regular file only: a FIFO or a device (/dev/zero) would be read without end.
    FILE* file = zelvar::InputFile(copy).releaseFile();
    if (!file) return 0;
    std::string line;
    bool more = true;
    while (more) {
      line.clear();
      int c;
      for (;;) {
        c = getc(file);
        if (c == EOF || c == '\r' || c == '\n') break;
        // A zero byte would cut the key short where it is passed as a C string, so it becomes a
        // space, as a tab does.
        line.push_back(c == 0 || c == '\t' ? ' ' : static_cast<char>(c));
      }
      if (c == EOF) {
        more = false;
        if (line.empty()) break;
      } else {
        // CR LF and LF CR count as one ending. Any other byte is put back, so the second newline
        // of two in a row is seen as an empty line.
        int next = getc(file);
        if (!((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) && next != EOF) ungetc(next, file);
      }
      // A line of spaces is not empty here and does not end a set. Repeated empty lines make no
      // empty sets, because the current set must hold an option to be closed.
      if (line.empty()) {
        if (vconf->mode == 1 && vhash_count(vconf->options) > 0) {
          list_current(vconf, currentListed);
          vconf->options = new_set(vconf);
          currentListed = false;
        }
        continue;
      }
      parse_line(vconf, line);
    }
    fclose(file);
  }
  if (vconf->mode == 1) {
    // An unlisted empty set is listed only when there is no other, so that the first set below
    // exists; one left by a trailing empty line is deleted instead.
    if (vhash_count(vconf->options) > 0 || vconf_option_set_count(vconf) == 0)
      list_current(vconf, currentListed);
    else if (!currentListed)
      delete_set(vconf, vconf->options);
    vconf->options = static_cast<vhash_t*>(vlist_peek_first(vconf->option_sets));
    vconf->current_set = 0;
  }
  return 1;
}

// Options come out in table order, not in the order they were read, and comments of a file read
// earlier are not kept.
int vconf_write_file(vconf_t* vconf, const char* path) {
  if (!path) return 0;
  // Written beside and renamed over: a failed write leaves the old options whole.
  zelvar::AtomicFile atomic(path);
  FILE* file = atomic.file();
  if (!file) return 0;
  WriteContext context{file};
  if (vconf->mode == 1 && vconf_option_set_count(vconf) > 0) {
    vlist_cursor_t* cursor = vlist_new_external_cursor(vconf->option_sets);
    for (int i = 0; vlist_peek_external_cursor(vconf->option_sets, cursor); ++i) {
      // This empty line is what lets a later read in mode 1 split the sets again.
      if (i > 0) fputc('\n', file);
      vhash_string_key_map_function(
          static_cast<vhash_t*>(vlist_peek_external_cursor(vconf->option_sets, cursor)), write_option,
          &context);
      vlist_advance_external_cursor(vconf->option_sets, cursor);
    }
    vconf->option_sets->free(cursor);
  } else {
    vhash_string_key_map_function(vconf->options, write_option, &context);
  }
  return atomic.commit() ? 1 : 0;
}
