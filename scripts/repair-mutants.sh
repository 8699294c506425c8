#!/bin/sh
# Repair never harms, over many mutants of the real files: runs the property test of the engine's
# tests with more mutants than the test command does. Usage: scripts/repair-mutants.sh BUILD_DIR
# [MUTANTS [SEED]]; a folder in BREVANTIX_MUTANT_DUMP receives the mutants that were harmed.
set -eu
build=${1:?usage: scripts/repair-mutants.sh BUILD_DIR [MUTANTS [SEED]]}
BREVANTIX_MUTANTS=${2:-10000} BREVANTIX_MUTANT_SEED=${3:-1} \
    "$build/engine/engine_tests" --gtest_filter='RepairMutants.*' --gtest_brief=1
