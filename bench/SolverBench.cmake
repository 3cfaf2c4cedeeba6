# Time per solve of constraint chains of 40 and 400 stub children, and the per-child cost ratio.
add_executable(solver_bench SolverBench.cpp)
target_link_libraries(solver_bench PRIVATE ui)
