# bash completion for brevantix-check: its options, and IGES files (*.igs, *.iges, any case)
# and folders for the file arguments.

_brevantix_check()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

    case $prev in
    --jobs | --max-findings | --ext)
        # A number, or extensions, follow.
        return 0
        ;;
    --format)
        COMPREPLY=($(compgen -W 'text json sarif' -- "$cur"))
        return 0
        ;;
    --files-from)
        # Any file holds a list of names; "-" is standard input.
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
        return 0
        ;;
    esac

    if [[ $cur == -* ]]; then
        local options='--json --format --summary -r --recursive --ext --files-from -0 --null
            --replace --convert-unix --no-copy --repair --jobs --quiet --strict
            --strict-line-ends --no-entity-checks --max-findings --help -h --version'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur")
        $(compgen -f -X '!*.[iI][gG][sS]' -- "$cur")
        $(compgen -f -X '!*.[iI][gG][eE][sS]' -- "$cur"))
    return 0
}
complete -F _brevantix_check brevantix-check
