/*
 * Stores each row as a linked list of entries kept in ascending column order, taking entries from
 * pooled blocks rather than allocating them one by one. coeffRef finds or inserts an entry and
 * keeps nonZeros and rowCounts in step, and clear frees all blocks at once.
 */
#include "surface/sparse_matrix.h"

SparseMatrix::SparseMatrix(int32_t rows, int32_t cols) : rows(rows), cols(cols) {
    addBlock(10 * rows);
    rowHeads.assign(rows, nullptr);
    rowCounts.assign(rows, 0);
}

SparseMatrix::~SparseMatrix() {
    clear();
    // clear() only empties; give the storage back as well.
    std::vector<int32_t>().swap(rowCounts);
    std::vector<SparseEntry*>().swap(rowHeads);
    std::vector<SparseEntry*>().swap(blocks);
}

void SparseMatrix::addBlock(int32_t entries) {
    SparseEntry* block = new SparseEntry[entries];
    // Chains each entry to the next one. The last entry keeps its default null next, so the free
    // list ends there and allocEntry adds a block.
    for (int32_t k = 0; k + 1 < entries; ++k) block[k].next = &block[k + 1];
    // An order-0 matrix gets an empty first block with nothing to hand out.
    freeEntries = entries > 0 ? block : nullptr;
    blocks.push_back(block);
}

SparseEntry* SparseMatrix::allocEntry() {
    if (!freeEntries) addBlock(2 * rows);
    SparseEntry* entry = freeEntries;
    freeEntries = entry->next;
    return entry;
}

double& SparseMatrix::coeffRef(int32_t row, int32_t col) {
    SparseEntry* head = rowHeads[row];
    SparseEntry* created;
    // Inserting before the head keeps the row ascending when it is empty or col is smaller.
    if (!head || col < head->column) {
        created = allocEntry();
        created->next = head;
        rowHeads[row] = created;
    } else if (col == head->column) {
        return head->value;
    } else {
        SparseEntry* p = head;
        while (p->next && col > p->next->column) p = p->next;
        if (p->next && p->next->column == col) return p->next->value;
        created = allocEntry();
        created->next = p->next;
        p->next = created;
    }
    created->column = col;
    created->value = 0.0;
    // Only new entries are counted, so repeated calls on one position add nothing to the counts.
    ++nonZeros;
    ++rowCounts[row];
    return created->value;
}

void SparseMatrix::clear() {
    for (SparseEntry* block : blocks) delete[] block;
    blocks.clear();
    rowHeads.clear();
    rowCounts.clear();
    nonZeros = 0;
    rows = 0;
    cols = 0;
    freeEntries = nullptr;
}
