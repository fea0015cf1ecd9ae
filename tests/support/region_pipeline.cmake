# The stages from the particles to the flat region mesh (tests/support/region_pipeline.h),
# shared by the tests and the benchmarks: the computation only, so that a tree built
# without the tests still has it for the benchmarks. Both include this; the guard
# defines the target once.
include_guard(GLOBAL)
add_library(liquid_pipeline_support STATIC ${CMAKE_CURRENT_LIST_DIR}/region_pipeline.cpp)
target_link_libraries(liquid_pipeline_support PUBLIC liquid_core)
