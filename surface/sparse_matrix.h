#pragma once

#include <cstdint>
#include <vector>

// One stored coefficient of a SparseMatrix.
struct SparseEntry {
    SparseEntry* next = nullptr;  // next entry of the row (ascending column), or next free entry
    double value = 0.0;
    int32_t column = -1;  // zero-based; -1 while the entry has never been on a row
};

// A sparse matrix assembled by accumulation: one singly linked list per row, kept
// strictly ascending by column, so the copy into compressed rows needs no sort.
// Entries come from pooled blocks (10 * rows entries first, then 2 * rows at a time)
// instead of one allocation each. Entries are never removed: a coefficient that has
// summed back to zero stays stored and is passed on as a stored zero.
class SparseMatrix {
public:
    // An empty rows x cols matrix; rows >= 0. Column indices are not checked against cols.
    SparseMatrix(int32_t rows, int32_t cols);
    ~SparseMatrix();
    SparseMatrix(const SparseMatrix&) = delete;
    SparseMatrix& operator=(const SparseMatrix&) = delete;

    // Writable coefficient at zero-based (row, col), created as 0.0 when the row has
    // no entry of that column. The caller keeps row in [0, rows) and col in [0, cols).
    double& coeffRef(int32_t row, int32_t col);

    // One entry from the pool, growing it by a block of 2 * rows entries when empty.
    SparseEntry* allocEntry();
    // Frees every block and empties the matrix (first step of destruction).
    void clear();

    std::vector<SparseEntry*> blocks;    // in order of allocation; owned
    SparseEntry* freeEntries = nullptr;  // free entries chained in array order
    std::vector<SparseEntry*> rowHeads;  // lowest-column entry of each row, null if empty
    std::vector<int32_t> rowCounts;      // entries on each row
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t nonZeros = 0;  // entries on all rows together

private:
    void addBlock(int32_t entries);
};
