# Runs inside the guest. The station's working directory and the runs of
# rttyoff in it, on the guest's console (/dev/tty1, an 80 x 25 VGA text
# screen), as an operator at the PC starts it: no variable, no option
# unless the case gives one.

station=/station

# make_station PORT MODEL: CONFIG.DAT for COM port PORT and receiver model
# MODEL (no KIWA MAP unit, offset 0), and @MONITOR.DAT for colour.
make_station() {
    low=$(($2 & 255))
    high=$(($2 >> 8))
    printf "\\$(printf %03o "$1")\\$(printf %03o "$low")\\$(printf %03o "$high")\\000\\000" >"$station/CONFIG.DAT"
    printf C >"$station/@MONITOR.DAT"
}

# report_station: what the station's directory holds, every file with its bytes.
report_station() {
    ls -A1 "$station" >/tmp/station.list
    report_file station /tmp/station.list
    for file in "$station"/* "$station"/.[!.]*; do
        if [ -f "$file" ]; then
            report_file "file:${file##*/}" "$file"
        fi
    done
}

# report_uart_counts NAME: the 8250 driver's count of bytes sent on each UART.
report_uart_counts() {
    report_file "$1" /proc/tty/driver/serial
}

# run_on_console LABEL [TIMER OPTION...] -- rttyoff [ARGUMENT...]: one run
# of rttyoff on the console, timed from its fork to its exit by
# timed-run; the console is reset first, so that its screen afterwards
# holds this run alone. Reported as LABEL.*: the timer's findings, the
# screen (/dev/vcs1, 25 rows of 80), standard error, and the console's
# modes before and after.
run_on_console() {
    label=$1
    shift
    printf '\033c' >/dev/tty1
    stty -g </dev/tty1 >/tmp/console-before
    (cd "$station" && env -i PATH=/bin TERM=linux LANG=C.UTF-8 \
        timed-run --session --report /tmp/timing "$@" \
        </dev/tty1 >/dev/tty1 2>/tmp/stderr)
    stty -g </dev/tty1 >/tmp/console-after
    cat /dev/vcs1 >/tmp/screen
    report_file "$label.timing" /tmp/timing
    report_file "$label.screen" /tmp/screen
    report_file "$label.stderr" /tmp/stderr
    report_file "$label.console-before" /tmp/console-before
    report_file "$label.console-after" /tmp/console-after
}
