#!/usr/bin/env bash
# Tallowmere's one entry point: set-up, build, tests and play.
#   ./tm setup          install missing Debian packages, configure the build
#   ./tm build          build (setup when needed)
#   ./tm test [ARGS]    build and run every test with ctest (ARGS go to ctest)
#   ./tm play [ARGS]    start the sandbox server and the relay, open the client (ARGS go to the client);
#                       TM_RELAYS=N starts N relays sharing their lobby through Redis
#   ./tm bench          build and run the benchmarks
#   ./tm format         format the sources with clang-format
#   ./tm check          the checks CI adds to the tests: the formatting of the sources, and a build
#                       without the window backend, warnings as errors, with its tests (the layer
#                       checks among them)
#   ./tm fuzz [TARGET] [SECONDS] [ARGS]  build the fuzz targets (clang) and run each, or TARGET, on its
#                       corpus for SECONDS (default 20); ARGS go to libFuzzer (fuzz/README.md)
# Build flavours: TM_BUILD=release (default), debug, asan, nosdl (no window backend, no benchmarks,
# warnings as errors), fuzz. The test command uses asan when CI=true.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$ROOT"

PACKAGES=(
    build-essential cmake ninja-build pkg-config git ca-certificates
    libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-noto-cjk fontconfig libfontconfig-dev
    nlohmann-json3-dev libsimdjson-dev libcurl4-openssl-dev libssl-dev libre2-dev libenet-dev libmsgpack-cxx-dev
    libsecret-1-dev libglib2.0-dev libcpp-httplib-dev libsqlitecpp-dev libsqlite3-dev libsodium-dev
    libhiredis-dev redis-server
    libspdlog-dev libfmt-dev libcli11-dev libstb-dev libcairo2-dev libboost-dev libpq-dev postgresql
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
    xvfb xauth clang-format
)

log() { printf '[tm] %s\n' "$*" >&2; }

jobs() { nproc 2>/dev/null || echo 2; }

flavour() {
    local f="${TM_BUILD:-}"
    if [[ -z "$f" ]]; then
        if [[ "${1:-}" == test && "${CI:-}" == true ]]; then f=asan; else f=release; fi
    fi
    echo "$f"
}

build_dir() { echo "$ROOT/build/$1"; }

missing_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]:-}"
}

install_packages() {
    local missing
    missing="$(missing_packages)"
    [[ -z "$missing" ]] && return 0
    log "installing: $missing"
    local sudo=()
    if [[ "$(id -u)" != 0 ]]; then
        command -v sudo >/dev/null || { log "need root or sudo to install: $missing"; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -y -q
    # shellcheck disable=SC2086
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

configure() {
    local f="$1" dir type sanitize=OFF extra=()
    dir="$(build_dir "$f")"
    case "$f" in
        release) type=Release ;;
        debug) type=Debug ;;
        asan) type=RelWithDebInfo; sanitize=ON ;;
        # What a server host builds: no SDL anywhere; and no warning let through.
        nosdl) type=Release; extra=(-DTM_WITH_SDL=OFF -DTM_BUILD_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON) ;;
        # clang with libFuzzer's coverage and the sanitizers in every library, and the libraries' own
        # assertions on (no NDEBUG); only the fuzz targets
        fuzz) type=Release
            extra=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS_RELEASE=-O2
                   -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DTM_FUZZ=ON -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCH=OFF
                   -DTM_WITH_SDL=OFF) ;;
        *) log "unknown build flavour '$f' (release, debug, asan, nosdl, fuzz)"; exit 2 ;;
    esac
    if [[ ! -f "$dir/build.ninja" ]]; then
        log "configuring $f build in $dir"
        cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTM_SANITIZE="$sanitize" \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${extra[@]}" >&2
    fi
}

setup() {
    local f="$1"
    install_packages
    configure "$f"
}

build() {
    local f="$1"
    setup "$f"
    log "building ($f, -j$(jobs))"
    cmake --build "$(build_dir "$f")" -j "$(jobs)" >&2
}

run_tests() {
    local dir
    dir="$(build_dir "$1")"
    shift
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    local status=0
    ctest --test-dir "$dir" --output-on-failure -j "$(jobs)" --timeout 900 "$@" || status=$?
    return "$status"
}

cmd_test() {
    local f
    f="$(flavour test)"
    build "$f"
    run_tests "$f" "$@"
}

# The tracked sources as .clang-format lays them out; the files that differ are listed.
check_format() {
    install_packages
    log "checking the formatting of the sources"
    local status=0
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=$?
    if [[ "$status" != 0 ]]; then log "formatting differs (./tm format lays the sources out)"; fi
    return "$status"
}

cmd_check() {
    local status=0
    check_format || status=1
    build nosdl
    run_tests nosdl || status=1
    return "$status"
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Whether something receives UDP on that port here (the relay); without ss, any running relay counts.
udp_listening() {
    if command -v ss >/dev/null 2>&1; then
        [[ -n "$(ss -H -l -u -n "sport = :$1" 2>/dev/null)" ]]
    else
        pgrep -f '/tallowmere-relay( |$)' >/dev/null 2>&1
    fi
}

# What `play` started; stopped when the script ends (the trap runs after cmd_play has returned, so this
# must not be a local of it).
PLAY_PIDS=()
stop_started() {
    local p
    for p in "${PLAY_PIDS[@]:-}"; do
        [[ -n "$p" ]] && kill "$p" 2>/dev/null || true
    done
}

cmd_play() {
    local f
    f="$(flavour play)"
    build "$f"
    local dir
    dir="$(build_dir "$f")"
    local run="$ROOT/build/run"
    mkdir -p "$run"
    trap stop_started EXIT
    if [[ -x "$dir/server/tallowmere-server" ]]; then
        if port_open 8480; then
            log "a server already answers on 127.0.0.1:8480; using it"
        else
            "$dir/server/tallowmere-server" --data "$run/server" --master "$ROOT/data/master" >"$run/server.log" 2>&1 &
            PLAY_PIDS+=($!)
            log "sandbox server started (log: $run/server.log)"
        fi
    fi
    # TM_RELAYS=N (2 or more): N relays on 8490, 8491, ... sharing their lobby through a Redis of their own.
    local relays="${TM_RELAYS:-1}"
    if ! [[ "$relays" =~ ^[1-9][0-9]?$ ]]; then log "TM_RELAYS must be a number of relays, not '$relays'"; exit 2; fi
    if [[ -x "$dir/relay/tallowmere-relay" ]]; then
        if udp_listening 8490; then
            log "a relay already listens on 127.0.0.1:8490; using it"
        else
            local presence=()
            if ((relays > 1)); then
                redis-server --port 8489 --bind 127.0.0.1 --dir "$run" --save "" --appendonly no \
                    >"$run/redis.log" 2>&1 &
                PLAY_PIDS+=($!)
                presence=(--presence redis://127.0.0.1:8489)
                log "redis started on 127.0.0.1:8489 (log: $run/redis.log)"
            fi
            local i log_file
            for ((i = 0; i < relays; i++)); do
                log_file="$run/relay.log"
                ((i > 0)) && log_file="$run/relay-$i.log"
                "$dir/relay/tallowmere-relay" --api http://127.0.0.1:8480 --port $((8490 + i)) "${presence[@]}" \
                    >"$log_file" 2>&1 &
                PLAY_PIDS+=($!)
                log "relay started on 127.0.0.1:$((8490 + i)) (log: $log_file)"
            done
        fi
    fi
    # Wait (at most 5 s) until the server answers; its certificate exists from then on.
    for _ in $(seq 1 50); do
        if port_open 8480; then break; fi
        sleep 0.1
    done
    local client_args=()
    # The sandbox server hands out its player icons over TLS with a certificate of its own.
    if [[ -f "$run/server/server.crt" ]]; then client_args+=(--ca-file "$run/server/server.crt"); fi
    "$dir/src/app/tallowmere" "${client_args[@]}" "$@"
}

cmd_bench() {
    local f=release
    build "$f"
    local dir
    dir="$(build_dir "$f")"
    for b in "$dir"/bench/tm-bench-*; do
        [[ -x "$b" ]] || continue
        log "running $(basename "$b")"
        "$b" --benchmark_repetitions="${TM_BENCH_REPS:-5}" --benchmark_report_aggregates_only=true "$@"
    done
}

# Each target (fuzz/<name>.cpp) runs on its corpus: new inputs go to build/fuzz/corpus/<name> (the committed
# fuzz/corpus/<name> is only read), crashes to build/fuzz/crashes. Any crash fails the command.
cmd_fuzz() {
    local only="${1:-}" seconds="${2:-20}"
    [[ "$only" == all ]] && only=""
    shift 2 2>/dev/null || shift $#
    local dir
    dir="$(build_dir fuzz)"
    setup fuzz
    log "building the fuzz targets (-j$(jobs))"
    cmake --build "$dir" -j "$(jobs)" --target fuzz >&2
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    local failed=() ran=0 src name
    for src in "$ROOT"/fuzz/*.cpp; do
        name="$(basename "$src" .cpp)"
        [[ -x "$dir/fuzz/tm-fuzz-$name" ]] || continue
        [[ -n "$only" && "$name" != "$only" ]] && continue
        local work="$dir/corpus/$name" args=()
        mkdir -p "$work" "$dir/crashes" "$ROOT/fuzz/corpus/$name"
        [[ -f "$ROOT/fuzz/$name.dict" ]] && args+=(-dict="$ROOT/fuzz/$name.dict")
        log "fuzzing $name for ${seconds}s"
        ran=$((ran + 1))
        if ! "$dir/fuzz/tm-fuzz-$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" "${args[@]}" "$@" \
            "$work" "$ROOT/fuzz/corpus/$name" >"$dir/$name.log" 2>&1; then
            failed+=("$name")
            tail -n 40 "$dir/$name.log" >&2
        fi
        grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/$name.log" >&2 || true
    done
    if [[ "$ran" == 0 ]]; then log "no fuzz target named '$only' (fuzz/*.cpp)"; return 2; fi
    if [[ ${#failed[@]} -gt 0 ]]; then log "fuzz targets that failed: ${failed[*]} (inputs in $dir/crashes)"; return 1; fi
    log "$ran fuzz target(s) ran without a finding"
}

cmd_format() {
    git ls-files '*.cpp' '*.h' | xargs clang-format -i
}

main() {
    local cmd="${1:-}"
    shift || true
    case "$cmd" in
        setup) setup "$(flavour setup)" ;;
        build) build "$(flavour build)" ;;
        test) cmd_test "$@" ;;
        play) cmd_play "$@" ;;
        bench) cmd_bench "$@" ;;
        format) cmd_format ;;
        check) cmd_check ;;
        fuzz) cmd_fuzz "$@" ;;
        *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; [[ -z "$cmd" ]] && exit 0 || exit 2 ;;
    esac
}

main "$@"
