/*
 * Tests normaliseSeparators against a table: each backslash, including doubled, leading and
 * trailing ones, becomes a forward slash, while every other character, forward slashes, dots and
 * spaces included, is kept in place, and an empty path stays empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/path_separators.h"

TEST(PathSeparators, EveryBackslashBecomesASlashAndNothingElseChanges) {
    struct Case {
        const char* name;
        std::string path;
        std::string normalised;
    };
    const Case cases[] = {
        {"the data files' own form", "Texture\\stone.jpg", "Texture/stone.jpg"},
        {"already forward", "Frame/PBF.txt", "Frame/PBF.txt"},
        {"mixed, several levels", "a\\b/c\\d.txt", "a/b/c/d.txt"},
        {"doubled and at both ends", "\\\\share\\dir\\", "//share/dir/"},
        {"no separator", "stone.jpg", "stone.jpg"},
        {"empty", "", ""},
        {"other characters kept, dots and spaces included", "..\\my dir\\x.y", "../my dir/x.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normaliseSeparators(c.path), c.normalised);
    }
}
