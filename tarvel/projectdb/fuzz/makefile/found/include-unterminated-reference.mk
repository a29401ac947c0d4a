include $($
