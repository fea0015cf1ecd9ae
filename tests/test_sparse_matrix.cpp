/*
 * Tests a sparse matrix that keeps each row as a linked list of entries sorted by column, with the
 * entries taken from a pool of blocks. coeffRef finds the entry for a row and column, or inserts
 * one with value 0. It returns a reference to the stored value, so += accumulates in place, and
 * each new entry bumps rowCounts and nonZeros. The tests fix the growth of the pool: a first block
 * of 10 entries per row, then blocks of 2 per row. clear releases every block and resets the shape
 * to 0 x 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "surface/sparse_matrix.h"

namespace {

// Follows the next links from the row's head, so the columns come back in stored list order, which
// is what the ordering checks compare.
std::vector<int32_t> rowColumns(const SparseMatrix& m, int32_t row) {
    std::vector<int32_t> columns;
    for (const SparseEntry* e = m.rowHeads[row]; e; e = e->next) columns.push_back(e->column);
    return columns;
}

TEST(SparseMatrix, CoeffRefOnEmptyRowCreatesZeroHeadAndCountsIt) {
    SparseMatrix m(3, 5);
    EXPECT_EQ(m.blocks.size(), 1u);
    EXPECT_EQ(m.nonZeros, 0);
    // Even a plain read through coeffRef inserts a stored zero entry and counts it.
    double& value = m.coeffRef(1, 3);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(m.nonZeros, 1);
    EXPECT_EQ(m.rowCounts, (std::vector<int32_t>{0, 1, 0}));
    ASSERT_NE(m.rowHeads[1], nullptr);
    EXPECT_EQ(m.rowHeads[1]->column, 3);
    EXPECT_EQ(&m.rowHeads[1]->value, &value);
    EXPECT_EQ(m.rowHeads[0], nullptr);
}

TEST(SparseMatrix, RepeatedAccessReturnsTheSameEntryAndAccumulates) {
    SparseMatrix m(2, 8);
    m.coeffRef(0, 2) += 1.0;
    m.coeffRef(0, 6) += 1.0;
    for (int32_t col : {2, 6}) {
        SCOPED_TRACE(col);  // the head and an entry further down the row
        // The address is taken before the updates, so the later check proves no entry was moved or
        // duplicated.
        double* first = &m.coeffRef(0, col);
        m.coeffRef(0, col) += 0.25;
        m.coeffRef(0, col) -= 2.0;
        EXPECT_EQ(&m.coeffRef(0, col), first);
        EXPECT_DOUBLE_EQ(*first, -0.75);
    }
    EXPECT_EQ(m.nonZeros, 2);
    EXPECT_EQ(m.rowCounts[0], 2);
}

TEST(SparseMatrix, InsertionsKeepEveryRowStrictlyAscending) {
    struct Case {
        const char* name;
        std::vector<int32_t> inserted;
        std::vector<int32_t> row;
    };
    const Case cases[] = {
        {"head insert", {5, 2}, {2, 5}},
        {"middle insert", {2, 8, 5}, {2, 5, 8}},
        {"append", {2, 5, 8}, {2, 5, 8}},
        {"mixed with repeats", {7, 0, 7, 3, 9, 0, 1, 3, 8}, {0, 1, 3, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparseMatrix m(2, 10);
        for (int32_t col : c.inserted) m.coeffRef(1, col) += 1.0;
        EXPECT_EQ(rowColumns(m, 1), c.row);
        EXPECT_EQ(m.rowCounts[1], static_cast<int32_t>(c.row.size()));
        EXPECT_EQ(m.nonZeros, static_cast<int32_t>(c.row.size()));
        EXPECT_TRUE(rowColumns(m, 0).empty());
    }
}

TEST(SparseMatrix, PoolGrowsByBlocksOfTwoRowsAfterTheFirstTenRows) {
    const int32_t rows = 3;
    SparseMatrix m(rows, 100);
    // Entries are handed out in array order, block after block: entry 10*rows+1
    // opens a second block of 2*rows, entry 12*rows+1 a third.
    const struct {
        int32_t entry;
        size_t blocks;
        int32_t block;
        int32_t offset;
    } expected[] = {{1, 1, 0, 0}, {30, 1, 0, 29}, {31, 2, 1, 0}, {36, 2, 1, 5}, {37, 3, 2, 0}};
    int32_t made = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.entry);
        const double* value = nullptr;
        while (made < e.entry) {
            // made % rows and made / rows give a fresh cell on each call. With 3 rows, block 0
            // holds 30 entries, entry 31 lands at block 1 offset 0, and block 1 holds 6, so entry
            // 37 opens block 2.
            value = &m.coeffRef(made % rows, made / rows);
            ++made;
        }
        EXPECT_EQ(m.blocks.size(), e.blocks);
        EXPECT_EQ(value, &m.blocks[e.block][e.offset].value);
        EXPECT_EQ(m.nonZeros, e.entry);
    }
    for (int32_t r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const std::vector<int32_t> columns = rowColumns(m, r);
        EXPECT_EQ(static_cast<int32_t>(columns.size()), m.rowCounts[r]);
        for (size_t k = 1; k < columns.size(); ++k) EXPECT_LT(columns[k - 1], columns[k]);
    }
}

// Entries are not pruned when their value cancels, so nonZeros counts stored entries, not nonzero
// values.
TEST(SparseMatrix, EntrySummingToZeroStaysStored) {
    SparseMatrix m(2, 2);
    m.coeffRef(0, 1) += 1.5;
    m.coeffRef(0, 1) -= 1.5;
    EXPECT_EQ(m.nonZeros, 1);
    ASSERT_NE(m.rowHeads[0], nullptr);
    EXPECT_EQ(m.rowHeads[0]->column, 1);
    EXPECT_EQ(m.rowHeads[0]->value, 0.0);
}

TEST(SparseMatrix, ClearFreesEverythingAndEmptiesTheShape) {
    SparseMatrix m(4, 4);
    // The 48 calls hit only 16 distinct cells, so the repeats accumulate before clear.
    for (int32_t k = 0; k < 4 * 12; ++k) m.coeffRef(k % 4, (k / 4) % 4) += 1.0;
    m.clear();
    EXPECT_TRUE(m.blocks.empty());
    EXPECT_TRUE(m.rowHeads.empty());
    EXPECT_TRUE(m.rowCounts.empty());
    EXPECT_EQ(m.freeEntries, nullptr);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.cols, 0);
    EXPECT_EQ(m.nonZeros, 0);
}

TEST(SparseMatrix, OrderZeroMatrixHoldsNothing) {
    SparseMatrix m(0, 0);
    // With zero rows no free entries are set up.
    EXPECT_EQ(m.freeEntries, nullptr);
    EXPECT_TRUE(m.rowHeads.empty());
    EXPECT_EQ(m.nonZeros, 0);
}

}  // namespace
