# Runs inside the guest. The cases the host's tests name on the kernel
# command line (rttyoff.case=NAME runs case_NAME). A case ends with 0 once
# it has done its part; what the program did is for the host to judge.

# case_run: rttyoff runs $param_runs times (once by default) for receiver
# model $param_model with CONFIG.DAT naming COM port $param_port, on
# $param_line:
#   uart  the port's 16550A, the program's default device: COM1 /dev/ttyS0,
#         COM2 /dev/ttyS1, with no variable and no option;
#   usb   the FTDI adapter, given as --com1 /dev/ttyUSB0.
# With $param_signal (TERM, say), that signal reaches the program
# $param_into_pause milliseconds into the pause (250 unless given), counted
# from when the UART's driver has taken the bytes before it.
case_run() {
    port=${param_port:-1}
    model=${param_model:-535}
    make_station "$port" "$model"
    device=/dev/ttyS$((port - 1))
    set -- rttyoff
    if [ "${param_line:-uart}" = usb ]; then
        load_usb_adapter || return 1
        device=/dev/ttyUSB0
        set -- rttyoff --com1 "$device"
    fi
    timer=""
    if [ -n "${param_signal:-}" ]; then
        [ "$device" = /dev/ttyUSB0 ] && { echo "the pause is found by a UART's count only"; return 1; }
        before_pause=6
        [ "$model" = 525 ] && before_pause=4
        timer="--signal-in-pause $param_signal:$((port - 1)):$before_pause:${param_into_pause:-250}"
    fi
    run=1
    while [ "$run" -le "${param_runs:-1}" ]; do
        stty -F "$device" -g >/tmp/line-before
        report_uart_counts "run$run.uarts-before"
        # shellcheck disable=SC2086
        run_on_console "run$run" $timer -- "$@"
        report_uart_counts "run$run.uarts-after"
        # The adapter may be gone (pulled out in the pause).
        if [ -e "$device" ]; then
            stty -F "$device" -g >/tmp/line-after
        else
            echo gone >/tmp/line-after
        fi
        report_file "run$run.line-before" /tmp/line-before
        report_file "run$run.line-after" /tmp/line-after
        run=$((run + 1))
    done
    report_station
}

# case_ticks: $param_runs bytes on /dev/ttyS0 at 4800 baud, 500 ms apart
# on the guest's clock, for the host to read beside the program's pause.
case_ticks() {
    tick-line /dev/ttyS0 4800 "${param_runs:-10}" 500
}

# case_help: rttyoff --help with nothing set, its text as plain lines.
case_help() {
    env -i PATH=/bin rttyoff --help >/tmp/help.out 2>/tmp/help.err
    echo $? >/tmp/help.status
    report_file help.out /tmp/help.out
    report_file help.err /tmp/help.err
    report_file help.status /tmp/help.status
}

# load_usb_adapter: the xHCI controller's and the FTDI adapter's drivers,
# and a wait of at most 10 s for the adapter's device.
load_usb_adapter() {
    modprobe xhci-pci || return 1
    modprobe ftdi_sio || return 1
    waited=0
    while [ ! -c /dev/ttyUSB0 ]; do
        [ "$waited" -ge 200 ] && { echo "no /dev/ttyUSB0 after 10 s"; return 1; }
        sleep 0.05
        waited=$((waited + 1))
    done
}
