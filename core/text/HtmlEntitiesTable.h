#pragma once

// The named character references that HtmlEntities decodes: a constant array
// sorted by name, so it exists before any code runs and is only ever read.
namespace HtmlEntitiesTable {

struct Entry
{
    const char *name; // without the leading '&', with the closing ';'
    char32_t codePoint;
};

extern const Entry ENTRIES[];
extern const int ENTRY_COUNT;
extern const int MAX_NAME_LENGTH;

} // namespace HtmlEntitiesTable
