#!/bin/bash
# Reads the real keldro-drone-controller as a screen reader does: on a virtual X screen, in a D-Bus session of
# its own with the accessibility bus and its registry, read_accessible_tree.py walks the window's accessible
# tree and finds every command button by its spoken name, in Korean and in English. The trees read are kept
# as screen_reader-KO.txt and screen_reader-EN.txt.
#
# Usage: screen_reader.sh PROGRAM [DIRECTORY FOR THE TREES, default .]
# Exits 77 (skipped) when a tool it needs is missing or the bus cannot start.
set -u
program=$1
out=${2:-.}
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

skip() {
    echo "SKIPPED: $* (tools/install-deps.sh installs what this test needs)"
    exit 77
}
"$python" -c "import pyatspi" 2>/dev/null || skip "python3-pyatspi is missing"

# Every command button by the name a screen reader says for it: the action and its key.
english=("Emergency stop, key Space" "Start" "Stop" "Takeoff, key T" "Land, key L" "Up, key W" "Down, key S"
    "CCW, key A" "CW, key D" "Speed, step 1 of 3; press to change" "Forward, key Up arrow" "Back, key Down arrow"
    "Left, key Left arrow" "Right, key Right arrow" "Hovering, key H" "Headless" "Battery" "LED" "Gyro Reset"
    "Binding" "RC Mode, in use" "Coding Mode" "Connect" "Refresh" "Run the command list" "Clear List")
korean=("비상정지, 단축키 스페이스바" "시동" "정지" "이륙, 단축키 T" "착륙, 단축키 L" "상승, 단축키 W" "하강, 단축키 S"
    "좌회전, 단축키 A" "우회전, 단축키 D" "속도 1단 (3단 중), 누르면 바뀝니다" "전진, 단축키 위쪽 화살표"
    "후진, 단축키 아래쪽 화살표" "좌측 이동, 단축키 왼쪽 화살표" "우측 이동, 단축키 오른쪽 화살표" "호버링, 단축키 H"
    "헤드리스" "배터리 확인" "LED변경" "자이로 리셋" "드론 바인딩" "조종기 모드, 사용 중" "코딩 모드" "연결" "새로고침"
    "코딩 실행" "목록 지우기")

# On a screen and an accessibility bus of its own (see on_accessibility_bus.sh): the program in the language of
# the locale, and the reader.
read_in() {
    local code=$1 locale=$2
    shift 2
    env LANG="$locale" LC_ALL="$locale" LANGUAGE= bash "$here/on_accessibility_bus.sh" bash -c '
        "$1" >"$2" 2>&1 &
        program=$!
        "${@:3}"
        result=$?
        kill $program 2>/dev/null
        wait $program 2>/dev/null
        exit $result' \
        reader "$program" "$out/program-$code.log" "$python" "$here/read_accessible_tree.py" keldro-drone-controller \
        "$out/screen_reader-$code.txt" "$@"
}

failures=0
for language in "EN en_US.UTF-8 english" "KO ko_KR.UTF-8 korean"; do
    read -r code locale names <<<"$language"
    declare -n expected=$names
    echo "---- $code"
    read_in "$code" "$locale" "${expected[@]}"
    result=$?
    [ $result -eq 77 ] && skip "the accessibility bus could not start"
    if [ $result -ne 0 ]; then
        failures=$((failures + 1))
        echo "FAILED in $code; the program said:"
        cat "$out/program-$code.log"
    fi
done
[ $failures -eq 0 ] && echo "every command button found by its name in Korean and English"
exit $((failures > 0))
