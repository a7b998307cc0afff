# cmake --graphviz=<file>.dot shows the graph of this project's libraries and executables:
# no test executables, no test support and no third-party libraries.
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS ".*_tests$" "^test_support")
