# Runs inside the guest. The report to the host: named sections, each
#   == NAME SIZE
# then SIZE bytes as they are and a line end; "== end 0" closes it. It is
# gathered in /tmp and sent whole on /dev/ttyS2 (a file on the host), raw
# so that no byte is changed on the way.

report=/tmp/report

report_start() {
    : >"$report"
}

# report_file NAME FILE: FILE's bytes as section NAME (empty when FILE is missing).
report_file() {
    if [ -f "$2" ]; then
        printf '== %s %s\n' "$1" "$(wc -c <"$2")" >>"$report"
        cat "$2" >>"$report"
    else
        printf '== %s 0\n' "$1" >>"$report"
    fi
    printf '\n' >>"$report"
}

# report_text NAME TEXT...: the words as one line, section NAME.
report_text() {
    name=$1
    shift
    printf '%s\n' "$*" >/tmp/report.text
    report_file "$name" /tmp/report.text
}

report_send() {
    printf '== end 0\n\n' >>"$report"
    stty -F /dev/ttyS2 115200 raw -echo
    # The port is closed only once its output has drained, so nothing is
    # lost to the power-off that follows.
    cat "$report" >/dev/ttyS2
}
