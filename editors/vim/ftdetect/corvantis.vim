" corvantis source files: by their .corv name, or by a "#!" line naming corv.
autocmd BufRead,BufNewFile *.corv setfiletype corvantis
autocmd BufRead,BufNewFile * if getline(1) =~# '^#!.*\<corv\>' | setfiletype corvantis | endif
