// A shared library with nothing in it: scripts/bench.sh preloads it to measure
// what loading one more library costs a dynamic program.
int bench_empty_preload;
